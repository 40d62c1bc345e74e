#!/usr/bin/env python3
"""Writes the AI states map: the box room with two test-character AIs ("monster_1" and
"monster_2", the second removed 2 s after its death), the medic and a tether, its
compiled-map file (".proc") and its map script. The script's main
kills "monster_2" after 4 s; a driver thread calls the AI's and the medic's script events on
"monster_1" and the medic, printing each result after "aistates: ". Once the cvar "aistates_end"
is 1 it removes "monster_1".
Usage: make_aistates_map.py OUTPUT.map OUTPUT.proc OUTPUT.script"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_boxroom_map as boxroom  # noqa: E402
import make_boxroom_proc as boxroom_proc  # noqa: E402
import mapgen  # noqa: E402


def entities():
    return [
        [("classname", "worldspawn"), ("message", "AI states")],
        [("classname", "info_player_deathmatch"), ("name", "spawn_1"), ("origin", "-128 0 1"), ("angle", "0")],
        # Never dormant: a server without players still runs their states.
        [("classname", "monster_testchar"), ("name", "monster_1"), ("origin", "160 -128 1"), ("angle", "180"),
         ("lipsync_aistates", "boxroom/tone440"), ("neverDormant", "1")],
        [("classname", "monster_testchar"), ("name", "monster_2"), ("origin", "160 128 1"), ("angle", "180"),
         ("removeDelay", "2"), ("neverDormant", "1")],
        [("classname", "npc_medic"), ("name", "medic_1"), ("origin", "-160 128 1"), ("angle", "0")],
        [("classname", "testchar_tether"), ("name", "tether_1"), ("origin", "160 -128 1"), ("radius", "128")],
        # The box room's own lamp: one just wider than the room left its walls all but black.
        [("classname", "light"), ("name", "light_1"), ("origin", boxroom.LIGHT_ORIGIN),
         ("light_radius", boxroom.LIGHT_RADIUS)],
    ]


SCRIPT = r"""// The AI states map: main kills monster_2 after four seconds; the driver calls the AI's script
// events on monster_1 and the medic's on medic_1 and prints what they answer.

void report(string text) {
    sys.println("aistates: " + text);
}

string nameOf(entity e) {
    if (e == $null_entity) {
        return "none";
    }
    return e.getName();
}

// A game error inside a script ends the map: the events that raise one are called here only in
// forms that do not (a known melee attack, a null scripted action entity).
void melee() {
    report("attackMelee " + $monster_1.attackMelee("melee"));
    $monster_1.scriptedAction($null_entity, 1);
}

void playbacks() {
    $monster_1.scriptedPlaybackMove("playback_none", 0, 0);
    $monster_1.scriptedStop();
    $monster_1.scriptedPlaybackAim("playback_none", 0, 0);
    $monster_1.scriptedStop();
    report("playbacks done");
}

void aroundDamage() {
    $monster_1.radiusDamageFromJoint("Chest", "damage_testchar_punch");
    report("radiusDamage done");
}

void thinker() {
    report("stopThinking called");
    $medic_1.stopThinking();
    report("stopThinking after");
}

void driver() {
    float i;
    sys.waitFrame();
    report("health at start " + $monster_1.getHealth());
    report("medic health at start " + $medic_1.getHealth());
    report("angles at start " + $monster_1.getAngles());
    $monster_1.setAngles('10 90 5');
    report("angles after set " + $monster_1.getAngles());

    $monster_1.setHealth(0.9);
    report("health after 0.9 " + $monster_1.getHealth());
    $monster_1.setHealth(50);
    report("health after 50 " + $monster_1.getHealth());

    $monster_1.disableDamage();
    $monster_1.enableDamage();
    $monster_1.takeDamage(0);
    $monster_2.directDamage($monster_1, "damage_testchar_punch");
    report("health without damage " + $monster_1.getHealth());
    $monster_1.enableDamage();
    $monster_2.directDamage($monster_1, "damage_testchar_punch");
    report("health with damage " + $monster_1.getHealth());
    $monster_1.setUndying(1);
    $monster_1.setUndying(0);

    $monster_1.enableClip();
    $monster_1.disableClip();
    $monster_1.enableClip();
    $monster_1.disableGravity();
    $monster_1.enableGravity();
    $monster_1.enableAFPush();
    $monster_1.disableAFPush();
    $monster_1.disablePain();
    $monster_1.enablePain();
    $monster_1.disableTarget();
    $monster_1.enableTarget();
    $monster_1.disableAutoBlink();
    $monster_1.enableAutoBlink();
    $monster_1.lockEnemyOrigin();
    $monster_1.allowHiddenMovement(1);
    $monster_1.allowHiddenMovement(0);
    $monster_1.setMoveSpeed(3);
    $monster_1.setMoveSpeed(-1);
    $monster_1.setMoveSpeed(0);
    $monster_1.setTalkState(2);
    $monster_1.setPassivePrefix("calm");
    $monster_1.setScript("onclick", "aistates_none");
    $monster_1.setKey("aistates_key", "5");
    report("key " + $monster_1.getKey("aistates_key"));
    report("switches done");

    report("isSpeaking " + $monster_1.isSpeaking());
    $monster_1.speak("lipsync_aistates");
    $monster_1.speakRandom("lipsync_none");
    for (i = 0; i < 100 && $monster_1.isSpeaking(); i++) {
        sys.wait(0.1);
    }
    report("isSpeaking later " + $monster_1.isSpeaking());
    report("isMoving " + $monster_1.isMoving());

    report("findEnemy 0 " + nameOf($monster_1.findEnemy(0)));
    report("findEnemy 12345 " + nameOf($monster_1.findEnemy(12345)));
    $monster_1.setEnemy($null_entity);
    report("enemy " + nameOf($monster_1.getEnemy()));
    $monster_1.lookAt($medic_1);
    $monster_1.lookAt($null_entity);
    $monster_1.faceEntity($null_entity);
    $monster_1.faceEnemy();
    $monster_1.setLeader($monster_2);
    report("leader " + nameOf($monster_1.getLeader()));
    $monster_1.setLeader($null_entity);
    report("leader cleared " + nameOf($monster_1.getLeader()));
    $monster_1.becomePassive(1);
    $monster_1.becomeAggressive();
    $monster_1.attack("base", "RHand");

    $monster_1.activate($tether_1);
    report("isTethered " + $monster_1.isTethered());
    report("isWithinTether " + $monster_1.isWithinTether());

    report("canBecomeSolid " + $monster_1.canBecomeSolid());
    $monster_1.becomeNonSolid();
    $monster_1.becomeSolid();
    report("becomeRagdoll " + $monster_1.becomeRagdoll());
    $monster_1.stopRagdoll();

    $monster_1.scriptedJumpDown(90);
    report("scriptedDone after jumpDown " + $monster_1.scriptedDone());
    $monster_1.scriptedFace($medic_1, 1);
    report("scriptedDone while facing " + $monster_1.scriptedDone());
    $monster_1.scriptedStop();
    report("scriptedDone after stop " + $monster_1.scriptedDone());
    $monster_1.scriptedAnim("fire", 4, 0, 1);
    for (i = 0; i < 100 && !$monster_1.scriptedDone(); i++) {
        sys.waitFrame();
    }
    report("scriptedAnim done " + $monster_1.scriptedDone());
    $monster_1.scriptedMove($spawn_1, 64, 1);
    report("scriptedDone while moving " + $monster_1.scriptedDone());
    $monster_1.scriptedStop();

    $medic_1.disableHeal();
    $medic_1.enableHeal();
    $medic_1.disableMovement();
    $medic_1.enableMovement();
    $medic_1.takePatient($monster_2);

    thread melee();
    thread playbacks();
    thread aroundDamage();
    sys.waitFrame();
    thread thinker();
    sys.waitFrame();
    report("driver done");

    while (sys.getcvar("aistates_end") != "1") {
        sys.wait(0.1);
    }
    $monster_1.removeUpdateSpawner();
    report("removed monster_1");
}

void main() {
    thread driver();
    sys.wait(4);
    report("health before kill " + $monster_2.getHealth());
    $monster_2.kill();
    report("health right after kill " + $monster_2.getHealth());
    sys.waitFrame();
    report("killed " + $monster_2.getHealth());
}
"""


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    mapgen.write_lines(sys.argv[1], mapgen.map_lines(entities(), boxroom.room_brushes()))
    with open(sys.argv[2], "w", newline="\n") as out:
        out.write(boxroom_proc.proc_text())
    with open(sys.argv[3], "w", newline="\n") as out:
        out.write(SCRIPT)


if __name__ == "__main__":
    main()
