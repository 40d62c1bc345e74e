// What an elevator shows on GUIs (the "movestate" value, the floor list, the floor status) and
// the "changefloor" word its GUIs send.
#include "matchmod/mover/Elevator.h"

#include "baselib/text/Lexer.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mover/Door.h"
#include "matchmod/mover/MoverEvents.h"

#include <climits>

namespace {

// Publishes the elevator's state to GUIs and turns their "changefloor" word into a floor request.
// The values go to the GUIs on the elevator itself and to those on the entities named by its
// "statusGui" keys; the move state goes to the mover's GUI targets instead of the latter. The
// floor list is sent at setup, the status at the start and end of each trip. Incoming words end in
// the gotoFloor event, so they pass the same checks as requests from scripts.
constexpr float DOOR_RETRY_SECONDS = 0.5f;

// Every GUI of the entities named by the keys beginning with "statusGui".
template <typename F>
void ForStatusEntities(const hxDict& args, F each) {
    for (const hxKeyValue* kv = args.MatchPrefix("statusGui"); kv != nullptr; kv = args.MatchPrefix("statusGui", kv)) {
        // A name that matches no entity is skipped, and an entity named by two keys is visited
        // twice.
        if (hxEntity* ent = gameLocal.FindEntity(kv->Value().Text())) each(ent);
    }
}

}  // namespace

void hxMover::PublishMoveState(const char* value) {
    if (guiTargets.Num() > 0) SetGuiState("movestate", value);
    for (hxUserInterface* gui : renderEntity.guis) {
        // Empty slots are passed over here, so a GUI behind a gap still gets the value, unlike in
        // the floor list's walk.
        if (gui == nullptr) continue;
        gui->SetStateText("movestate", value);
        gui->SetActive(gameLocal.gameTime, true);
    }
}

hxStr hxElevator::FloorName(int number) const {
    // The key's text goes to the GUI as it is: it is never a format.
    const hxKeyValue* kv = spawnArgs.FindKey(FormatTemp("floorName_%d", number));
    // A key that is present but empty gives empty text; the number is used just when the key is
    // absent.
    if (kv != nullptr) return kv->Value();
    return hxStr(FormatTemp("%d", number));
}

void hxElevator::PublishFloorList() {
    // These starting values lose to ordinary floor numbers: stops 1, 2 and 5 give top 5 and bottom
    // 1. FrameUpdate does not publish an empty list, which would send them as they are.
    int top = -1;
    int bottom = 9999;
    for (int i = 0; i < floorStops.Num(); i++) {
        if (floorStops[i].number > top) top = floorStops[i].number;
        if (floorStops[i].number < bottom) bottom = floorStops[i].number;
    }
    auto publish = [&](hxUserInterface* gui) {
        gui->SetStateInteger("topFloor", top);
        gui->SetStateInteger("bottomFloor", bottom);
        for (int i = 0; i < floorStops.Num(); i++) {
            // The suffix is the place in the list, not the floor: if the first stop is floor 3,
            // "floorNumber_0" is 3 and "floorName_0" holds the text of floor 3.
            gui->SetStateInteger(FormatTemp("floorNumber_%d", i), floorStops[i].number);
            gui->SetStateText(FormatTemp("floorName_%d", i), FloorName(floorStops[i].number).Text());
        }
        // The event comes last so that the GUI's handler sees the complete list.
        gui->ForwardNamedEvent("updateFloor");
    };
    // The walk over an entity's slots stops at the first empty one.
    auto eachSlot = [&](hxEntity* ent) {
        for (hxUserInterface* gui : ent->renderEntity.guis) {
            if (gui == nullptr) break;
            publish(gui);
        }
    };
    eachSlot(this);
    ForStatusEntities(spawnArgs, eachSlot);
}

void hxElevator::PublishStatusTo(hxUserInterface* gui) {
    const bool rest = AtRest();
    // atFloor changes when a trip begins, so the floor left behind is shown until arrival. From 1
    // to 3, "floor" is 1 and "floorNext" 3 on the way, then both are 3.
    gui->SetStateInteger("floor", rest ? atFloor : previousFloor);
    gui->SetStateInteger("floorNext", atFloor);
    gui->SetStateText("floorName", FloorName(atFloor).Text());
    gui->SetActive(gameLocal.gameTime, true);
    if (previousFloor != 0 && !rest) gui->ForwardNamedEvent("triggerGui");
    gui->ForwardNamedEvent("updateFloor");
}

void hxElevator::PublishStatus() {
    for (hxUserInterface* gui : renderEntity.guis) {
        if (gui != nullptr) PublishStatusTo(gui);
    }
    ForStatusEntities(spawnArgs, [&](hxEntity* ent) {
        for (hxUserInterface* gui : ent->renderEntity.guis) {
            if (gui != nullptr) PublishStatusTo(gui);
        }
        ent->RefreshVisualsAndSound();
    });
}

bool hxElevator::HandleGuiWord(hxEntity*, hxLexer* lexer) {
    if (inputLocked || lexer == nullptr) return false;
    hxToken token;
    if (!lexer->ReadToken(&token)) return false;
    if (token == ";") return false;
    if (token.CompareNoCase("changefloor") != 0) {
        // The word is put back so that whoever parses next can still read it.
        lexer->unreadToken(&token);
        return false;
    }
    hxToken argument;
    if (!lexer->ReadToken(&argument)) {
        lexer->unreadToken(&token);
        return false;
    }
    int32_t floor = 0;
    if (argument == "up") {
        // The step is by number, not to the next stop: "up" at 3 asks for 4, and RequestFloor
        // drops it if there is no stop 4. At the integer limit the floor stays the same, avoiding
        // overflow.
        floor = atFloor == INT32_MAX ? atFloor : atFloor + 1;
    } else if (argument == "down") {
        floor = atFloor == INT32_MIN ? atFloor : atFloor - 1;
    } else {
        floor = LeadingInt(argument.Text());
    }
    // Asking for the current floor reopens its doors instead of starting a trip.
    if (floor == atFloor) {
        OpenCabinDoor();
        OpenStopDoor(atFloor);
        return true;
    }
    hxEntity* inner = gameLocal.FindEntity(spawnArgs.GetString("innerdoor", ""));
    bool busy = false;
    if (inner != nullptr && inner->IsType(hxDoor::Type)) {
        const hxMover_Binary* leader = static_cast<hxDoor*>(inner)->moveLeader;
        busy = leader != nullptr && leader->IsType(hxDoor::Type) && leader->moverState != BINARY_AT_FIRST;
    }
    if (busy) {
        // The request is delayed rather than refused, and RequestFloor tests the door again when
        // it arrives.
        PostEventAfterSec(&EV_GotoFloor, DOOR_RETRY_SECONDS, int(floor));
    } else {
        ProcessEvent(&EV_GotoFloor, int(floor));
    }
    return true;
}
