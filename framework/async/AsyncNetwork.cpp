// The network layer's state flags, all clear while no network game runs.
#include "framework/async/AsyncNetwork.h"

bool hxAsyncNetwork::serverActive = false;
bool hxAsyncNetwork::clientActive = false;
int hxAsyncNetwork::demoState = 0;
