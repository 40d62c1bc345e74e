// wzSplineMover and the tram cars that ride splines.
#pragma once

#include "matchmod/LinkList.h"
#include "matchmod/entity/Entity.h"

class wzTramCar;

// Every tram car, linked through its own node; a car still linked when the module unloads is
// unlinked by the head.
class wzTramCarList : public hxLinkNode<wzTramCar> {
public:
    ~wzTramCarList() { Clear(); }
};
extern wzTramCarList tramCarList;

// A tram car in its least form: the speed its movement code cruises at.
class wzTramCar : public hxEntity {
    HX_CLASS_PROTOTYPE(wzTramCar)

public:
    void Spawn() {}

    // "normalSpeed" as a number, read anew on every call (a key changed since counts); 0 when
    // absent or not a number.
    virtual float NormalSpeed() const;
};
