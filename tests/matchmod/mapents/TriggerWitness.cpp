// The witness entity of the trigger tests.
#include "tests/matchmod/mapents/TriggerFixture.h"

HX_CLASS_DECLARATION_EVENTS(hxEntity, hxTestWitness)
HX_EVENT(EV_Activate, hxTestWitness::Event_Activate)
HX_END_CLASS
