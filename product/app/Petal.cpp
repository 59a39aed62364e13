// Placeholder bodies of the Petal scene until its drawing lands.
#include "Petal.h"

struct Petal::Scene {};

Petal::Petal() = default;
Petal::~Petal() { delete m_scene; }
void Petal::initOnLoad() { }
void Petal::setCurrentTouchPos(float /*x*/, float /*y*/) { }
void Petal::setSlideToPos(float /*x*/, float /*y*/) { }
void Petal::updateRuru(float /*h*/) { }
void Petal::update(float /*dt*/) { }
void Petal::render() { }
void Petal::renderPipes() { }
