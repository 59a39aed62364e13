// Placeholder bodies of the CircleMarkers scene until its drawing lands.
#include "CircleMarkers.h"

struct CircleMarkers::Scene {};

CircleMarkers::CircleMarkers() = default;
CircleMarkers::~CircleMarkers() { delete m_scene; }
void CircleMarkers::initOnLoad() { }
void CircleMarkers::addNote(float /*pitch*/, float /*onset*/, float /*duration*/, int /*octave*/) { }
void CircleMarkers::resetMelody(double /*t*/) { }
void CircleMarkers::setGameMode() { }
void CircleMarkers::setPreviewMode() { }
void CircleMarkers::setFreeplayMode() { }
int CircleMarkers::mode() const { return kFreeplayMode; }
void CircleMarkers::setOctaveMode(int /*octave*/) { }
void CircleMarkers::setCurrentTouchPos(float /*x*/, float /*y*/) { }
void CircleMarkers::noTouch() { }
void CircleMarkers::update(float /*dt*/) { }
void CircleMarkers::render() { }
