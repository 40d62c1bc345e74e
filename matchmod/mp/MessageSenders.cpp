/*
 * Each helper overwrites the fields of one shared sender and returns a reference to it; Send then
 * reads those fields to choose the network call. Configuring the same sender again redirects
 * earlier references too, so send first.
 */
#include "matchmod/mp/MessageSenders.h"

#include "framework/async/NetworkSystem.h"

hxNullMessageSender nullMessageSender;
hxServerReliableMessageSender serverReliableSender;
hxRepeaterReliableMessageSender repeaterReliableSender;

void hxServerReliableMessageSender::Send(const hxBitMsg& msg) const {
    if (networkSystem == nullptr) return;
    // Once excludeClient is set, clientNum is ignored: clientNum 3 with excludeClient 5 passes
    // only the 5.
    if (excludeClient == -1) networkSystem->ServerSendReliableMessage(clientNum, msg, inhibitRepeater);
    else networkSystem->ServerSendReliableMessageExcluding(excludeClient, msg, inhibitRepeater);
}

void hxRepeaterReliableMessageSender::Send(const hxBitMsg& msg) const {
    if (networkSystem == nullptr) return;
    // The relay call still takes viewer but drops headerClient.
    if (relayClient == -1) networkSystem->RepeaterSendReliableMessage(viewer, msg, inhibitHeader, headerClient);
    else networkSystem->RepeaterRelayReliableMessage(relayClient, msg, inhibitHeader, viewer);
}

hxServerReliableMessageSender& ServerSenderToClient(int clientNum) {
    serverReliableSender.clientNum = clientNum;
    serverReliableSender.excludeClient = -1;
    serverReliableSender.inhibitRepeater = true;
    return serverReliableSender;
}

hxServerReliableMessageSender& ServerSenderToAll() {
    serverReliableSender.clientNum = -1;
    serverReliableSender.excludeClient = -1;
    // ServerSenderToClient leaves this true, so it has to be cleared here.
    serverReliableSender.inhibitRepeater = false;
    return serverReliableSender;
}

hxRepeaterReliableMessageSender& RepeaterSenderToViewer(int viewer) {
    repeaterReliableSender.viewer = viewer;
    repeaterReliableSender.headerClient = -1;
    // A value left from an earlier relay would send this message down Send's relay branch.
    repeaterReliableSender.relayClient = -1;
    repeaterReliableSender.inhibitHeader = false;
    return repeaterReliableSender;
}
