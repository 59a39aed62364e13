// Placeholder bodies of the ValveVisuals scene until its drawing lands.
#include "ValveVisuals.h"
#include "CurrentTouches.h"

struct ValveVisuals::Scene {};

ValveVisuals::ValveVisuals() = default;
ValveVisuals::~ValveVisuals() { delete m_scene; }
void ValveVisuals::initOnLoad() { }
void ValveVisuals::touchEvent(const CurrentTouches& /*touches*/) { }
void ValveVisuals::setOctaveMarker(int /*octave*/) { }
void ValveVisuals::update(float /*dt*/) { }
void ValveVisuals::render() { }
