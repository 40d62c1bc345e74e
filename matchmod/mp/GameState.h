// The replicated match state: one object of the game type's class, owned by the match. The
// server runs it and sends it with message 21 whenever it differs from the copy last sent; a
// client mirrors it and reacts to changes.
#pragma once

#include <cstdint>

class hxBitMsg;
class hxFile;
class hxMessageSender;
class hxPlayer;

enum : int {
    GAMESTATE_INACTIVE = 0,
    GAMESTATE_WARMUP = 1,
    GAMESTATE_COUNTDOWN = 2,
    GAMESTATE_GAMEON = 3,
    GAMESTATE_SUDDENDEATH = 4,
    GAMESTATE_GAMEREVIEW = 5,
    GAMESTATE_NEXTGAME = 6,
};

// A match-state message is written into a buffer of this size.
inline constexpr int MATCH_STATE_BUFFER = 8192;
// Grace before a match ends on the frag limit or a sudden-death lead.
inline constexpr int FRAG_LIMIT_GRACE_MS = 2000;

class wzGameState {
public:
    static constexpr int TYPE = 0;
    // The names the player code reads.
    static constexpr int WARMUP = GAMESTATE_WARMUP;
    static constexpr int SUDDEN_DEATH = GAMESTATE_SUDDENDEATH;

    explicit wzGameState(bool trackPrevious);
    wzGameState(const wzGameState&) = delete;
    wzGameState& operator=(const wzGameState& other);
    bool operator==(const wzGameState& other) const;

    virtual ~wzGameState();
    // To every client (-1) only when it differs from the copy last sent; read back then.
    virtual void SendState(const hxMessageSender& sender, int clientNum);
    virtual void ReceiveState(hxBitMsg& msg);
    virtual void SendInitialState(const hxMessageSender& sender, int clientNum);
    virtual void PackState(hxBitMsg& msg);
    virtual void WriteState(hxBitMsg& msg);
    // False when the message belongs to another game type (or is cut short).
    virtual bool UnpackState(hxBitMsg& msg);
    virtual void GameStateChanged();
    virtual void Run();
    virtual void NewState(int newState);
    virtual void PlayerLeaves(hxPlayer*) {}
    virtual void PlayerSpectates(hxPlayer* player);
    virtual void Clear();
    virtual bool IsType(int type) const { return type == TYPE; }

    void WriteDemoState(hxFile* file);
    void ReadDemoState(hxFile* file);

    wzGameState* previousState = nullptr;
    bool trackPrevious = false;
    int currentState = GAMESTATE_INACTIVE;
    int nextState = GAMESTATE_INACTIVE;
    int nextStateTime = 0;
    int fragLimitTimeout = 0;

protected:
    // A new object of the class the previous copy has.
    virtual wzGameState* NewPrevious(bool track) const { return new wzGameState(track); }
    // Copies and compares the class's data with an object of the previous copy's class.
    virtual void CopyTo(wzGameState& to) const;
    virtual bool SameAs(const wzGameState& other) const;
    // The server steps every class runs before its own rules.
    void RunCommon();
    // The end of a match once a winner is known: the grace time, then the review.
    void RunGraceTimer(const char* message, int leader);
    void MakePrevious();
};

class wzDMGameState final : public wzGameState {
public:
    static constexpr int TYPE = 1;
    explicit wzDMGameState(bool track) : wzGameState(track) {}
    void Run() override;
    bool IsType(int type) const override { return type == TYPE; }
};

class wzTeamDMGameState final : public wzGameState {
public:
    static constexpr int TYPE = 2;
    explicit wzTeamDMGameState(bool track) : wzGameState(track) {}
    void Run() override;
    bool IsType(int type) const override { return type == TYPE; }
};

// Flag games: the base rules until their own land.
class wzCTFGameState final : public wzGameState {
public:
    static constexpr int TYPE = 3;
    explicit wzCTFGameState(bool track) : wzGameState(track) { MakePrevious(); }
    bool IsType(int type) const override { return type == TYPE; }

protected:
    wzGameState* NewPrevious(bool track) const override { return new wzCTFGameState(track); }
};

class wzTourneyGameState final : public wzGameState {
public:
    static constexpr int TYPE = 4;
    explicit wzTourneyGameState(bool track) : wzGameState(track) { MakePrevious(); }
    bool IsType(int type) const override { return type == TYPE; }
    // Tourneys played on this map.
    int tourneyCount = 0;

protected:
    wzGameState* NewPrevious(bool track) const override { return new wzTourneyGameState(track); }
};

class whDZGameState final : public wzGameState {
public:
    static constexpr int TYPE = 5;
    explicit whDZGameState(bool track) : wzGameState(track) { MakePrevious(); }
    bool IsType(int type) const override { return type == TYPE; }

protected:
    wzGameState* NewPrevious(bool track) const override { return new whDZGameState(track); }

    // ---- Powerups: the artefact comes back when its holder's time ends ----
public:
    // The least form: the dead-zone rules place the artefact again.
    void SpawnDeadZoneArtifact() {}
};
