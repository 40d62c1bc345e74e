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

// The four flag games: both flags and the owners of up to five assault points, sent as tagged
// items when they changed; the capture limit ends the match.
class wzCTFGameState final : public wzGameState {
public:
    static constexpr int TYPE = 3;
    static constexpr int MAX_ASSAULT_POINTS = 5;
    // The owner of an assault point nobody holds.
    static constexpr int AP_NOBODY = 2;
    explicit wzCTFGameState(bool track);
    bool IsType(int type) const override { return type == TYPE; }

    bool UnpackState(hxBitMsg& msg) override;
    void PackState(hxBitMsg& msg) override;
    void GameStateChanged() override;
    void Run() override;
    void Clear() override;

    // The server's record of a flag (a client only mirrors what it receives).
    void SetFlagState(int team, int state);
    void SetFlagCarrier(int team, int clientNum);

    enum : int {
        FLAGSTATE_AT_BASE = 0,
        FLAGSTATE_DROPPED = 1,
        FLAGSTATE_TAKEN = 2,
        FLAGSTATE_TAKEN_VORNAK = 3,
        FLAGSTATE_TAKEN_MARINE = 4,
    };
    struct FlagStatus {
        int state = FLAGSTATE_AT_BASE;
        int clientNum = -1;
        bool operator==(const FlagStatus&) const = default;
    };
    FlagStatus flagStatus[2];
    int apState[MAX_ASSAULT_POINTS] = {AP_NOBODY, AP_NOBODY, AP_NOBODY, AP_NOBODY, AP_NOBODY};

protected:
    wzGameState* NewPrevious(bool track) const override { return new wzCTFGameState(track); }
    void CopyTo(wzGameState& to) const override;
    bool SameAs(const wzGameState& other) const override;

private:
    void ClearFlags();
    // The reactions to one team's changed flag, quiet for the first state a client receives.
    void FlagChanged(hxPlayer* player, int team, const FlagStatus& previous, bool quiet);
};

class wzTourneyArena;
// A tourney: one-against-one in up to eight arenas; the winners of a round meet in the next
// until one is left. The rounds, arenas and the results of finished rounds go in message 21.
class wzTourneyGameState final : public wzGameState {
public:
    static constexpr int TYPE = 4;
    static constexpr int MAX_ROUNDS = 4;
    static constexpr int MAX_ARENAS = 8;
    static constexpr int NAME_LENGTH = 32;
    explicit wzTourneyGameState(bool track);
    ~wzTourneyGameState() override;
    bool IsType(int type) const override { return type == TYPE; }

    void SendState(const hxMessageSender& sender, int clientNum) override;
    void SendInitialState(const hxMessageSender& sender, int clientNum) override;
    void PackState(hxBitMsg& msg) override;
    bool UnpackState(hxBitMsg& msg) override;
    void GameStateChanged() override;
    void Run() override;
    void NewState(int newState) override;
    void PlayerLeaves(hxPlayer* player) override;
    void PlayerSpectates(hxPlayer* player) override;
    void Clear() override;
    virtual void ResetBrackets();

    void RemovePlayer(hxPlayer* player);
    void SpectateCycleNext(hxPlayer* spectator);
    void SpectateCyclePrev(hxPlayer* spectator);
    int GetNextActiveArena(int arena) const;
    int GetPrevActiveArena(int arena) const;
    int GetNumActiveArenas() const;
    int FirstArenaNotInWarmup() const;
    // The arena a client entering the game watches: the first one in play, else arena 0.
    int NewcomerArena() const;
    struct HistoryEntry;
    const HistoryEntry* GetLeftArenaHistory(int arena) const;
    bool IsAloneInArena(const hxPlayer* player) const;
    void UpdateHistoryGUI();
    // The row (round - 1) of finished results, as a round advance writes it.
    void UpdateTourneyHistory(int row);
    static int HistoryRowEntries(int row) { return 8 / (row + 1); }

    struct HistoryEntry {
        // Empty while the player is connected: its live name shows then.
        char playerNames[2][NAME_LENGTH] = {};
        int playerClientNums[2] = {-1, -1};
        int playerScores[2] = {-1, -1};
        bool Empty() const {
            return playerNames[0][0] == '\0' && playerNames[1][0] == '\0' && playerClientNums[0] == -1 &&
                   playerClientNums[1] == -1;
        }
        void Clear(int score) {
            playerNames[0][0] = playerNames[1][0] = '\0';
            playerClientNums[0] = playerClientNums[1] = -1;
            playerScores[0] = playerScores[1] = score;
        }
    };

    int reservedValue = 0;
    int startingRound = 0;
    int round = -1;
    int maxRound = 0;
    wzTourneyArena* arenas = nullptr;   // MAX_ARENAS, arena i has arenaId i
    HistoryEntry tourneyHistory[MAX_ROUNDS][MAX_ARENAS];
    int byeArena = -1;
    bool packTourneyHistory = false;
    bool forceTourneyHistory = false;
    // Tourneys played on this map.
    int tourneyCount = 0;
    int roundEndTime = 0;

protected:
    wzGameState* NewPrevious(bool track) const override { return new wzTourneyGameState(track); }
    void CopyTo(wzGameState& to) const override;
    bool SameAs(const wzGameState& other) const override;

private:
    void SetupInitialBrackets();
    void AdvanceRound();
    void PackHistory(hxBitMsg& msg) const;
    bool UnpackHistory(hxBitMsg& msg);
};

// The dead zone: a record per team and one pending shader change for clients; the powerups are
// placed at random spots when a match or its sudden death starts.
class whDZGameState final : public wzGameState {
public:
    static constexpr int TYPE = 5;
    static constexpr int MAX_POWERUPS = 12;
    explicit whDZGameState(bool track);
    bool IsType(int type) const override { return type == TYPE; }

    bool UnpackState(hxBitMsg& msg) override;
    void PackState(hxBitMsg& msg) override;
    void GameStateChanged() override;
    void Run() override;
    void Clear() override;
    void NewState(int newState) override;

    void SetTeamState(int team, int state) {
        if (unsigned(team) < 2u) dzTeamData[team].state = state;
    }
    // One powerup appears at a spot not yet used; an error when none is left.
    void PlaceDeadZonePowerup();
    // The count the map definition asks for: -1 is 3, the rest within 1..MAX_POWERUPS.
    static int PowerupCount(int requested);
    void ApplyControl();

    struct TeamData {
        int state = 0;
        int value = -1;
        bool operator==(const TeamData&) const = default;
    };
    int controlEntity = -1;
    int controlValue = 0;
    TeamData dzTeamData[2];

protected:
    wzGameState* NewPrevious(bool track) const override { return new whDZGameState(track); }
    void CopyTo(wzGameState& to) const override;
    bool SameAs(const wzGameState& other) const override;
};
