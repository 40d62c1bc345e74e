// wzSplineMover and the tram cars that ride splines.
#pragma once

#include "matchmod/LinkList.h"

class wzTramCar;

// Every tram car, linked through its own node; a car still linked when the module unloads is
// unlinked by the head.
class wzTramCarList : public hxLinkNode<wzTramCar> {
public:
    ~wzTramCarList() { Clear(); }
};
extern wzTramCarList tramCarList;
