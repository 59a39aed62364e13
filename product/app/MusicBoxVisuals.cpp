// Placeholder bodies of the MusicBoxVisuals scene until its drawing lands.
#include "MusicBoxVisuals.h"

struct MusicBoxVisuals::Scene {};

MusicBoxVisuals::MusicBoxVisuals() = default;
MusicBoxVisuals::~MusicBoxVisuals() { delete m_scene; }
void MusicBoxVisuals::initOnLoad() { }
void MusicBoxVisuals::addNote(float /*pitch*/, float /*onset*/) { }
void MusicBoxVisuals::resetMusicBox(double /*t*/) { }
void MusicBoxVisuals::update(float /*dt*/) { }
void MusicBoxVisuals::render() { }
