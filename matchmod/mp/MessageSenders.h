// Where a server-to-client reliable message goes: one client or all, the relay's viewers, or
// nobody. One writer (the match state, the player states) serves every destination.
#pragma once

class hxBitMsg;

class hxMessageSender {
public:
    // 0 nobody, 1 the server's clients, 2 the relay's viewers.
    virtual int Type() const = 0;
    // The message stays the caller's.
    virtual void Send(const hxBitMsg& msg) const = 0;

protected:
    // The instances are statics that are never deleted through this class.
    ~hxMessageSender() = default;
};

class hxNullMessageSender final : public hxMessageSender {
public:
    int Type() const override { return 0; }
    void Send(const hxBitMsg&) const override {}
};

// The instances are shared and keep their last configuration: every caller sets all fields.
class hxServerReliableMessageSender final : public hxMessageSender {
public:
    int Type() const override { return 1; }
    void Send(const hxBitMsg& msg) const override;
    int clientNum = -1;       // -1 every client
    int excludeClient = -1;   // -1 none left out
    bool inhibitRepeater = false;
};

class hxRepeaterReliableMessageSender final : public hxMessageSender {
public:
    int Type() const override { return 2; }
    void Send(const hxBitMsg& msg) const override;
    int viewer = -1;          // -1 every viewer
    int headerClient = -1;
    int relayClient = -1;     // -1 none: a plain repeater send
    bool inhibitHeader = false;
};

extern hxNullMessageSender nullMessageSender;
extern hxServerReliableMessageSender serverReliableSender;
extern hxRepeaterReliableMessageSender repeaterReliableSender;

// The server sender configured for one client, without a repeater copy.
hxServerReliableMessageSender& ServerSenderToClient(int clientNum);
// The server sender configured for every client.
hxServerReliableMessageSender& ServerSenderToAll();
// The repeater sender for one viewer (-1 every viewer), with the relay header and no client tag.
hxRepeaterReliableMessageSender& RepeaterSenderToViewer(int viewer);
