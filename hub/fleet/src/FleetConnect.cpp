#include "FleetConnect.h"

#include "NatsError.h"

namespace TavroFleet {

namespace {

// How long a JetStream call waits for the server's answer.
constexpr int64_t kJetStreamWaitMs = 5000;

} // namespace

std::string ShownFleetUrl(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t at = url.rfind('@');
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + "***@" + url.substr(at + 1);
}

bool FleetConnect(const FleetAddress& address, NatsConnection& connection, JsContext& js,
                  std::string& error)
{
    NatsOptions options;
    natsStatus s = natsOptions_Create(options.put());
    if (s == NATS_OK) s = natsOptions_SetURL(options.get(), address.url.c_str());
    if (s == NATS_OK && address.url.rfind("tls://", 0) == 0)
        s = natsOptions_SetSecure(options.get(), true);
    if (s == NATS_OK && !address.credentials.empty())
        s = natsOptions_SetUserCredentialsFromFiles(options.get(), address.credentials.c_str(),
                                                    nullptr);
    if (s == NATS_OK && !address.name.empty())
        s = natsOptions_SetName(options.get(), address.name.c_str());
    // Once connected the client reconnects by itself, however long the
    // link stays down; what was published meanwhile is answered by the
    // JetStream calls' own time-outs.
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(options.get(), -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(options.get(), 500);
    if (s == NATS_OK) s = natsOptions_SetTimeout(options.get(), 3000);
    if (s != NATS_OK) {
        error = NatsError("fleet options", s);
        return false;
    }
    s = natsConnection_Connect(connection.put(), options.get());
    if (s != NATS_OK) {
        error = NatsError(("cannot reach " + ShownFleetUrl(address.url)).c_str(), s);
        return false;
    }
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = kJetStreamWaitMs;
    s = natsConnection_JetStream(js.put(), connection.get(), &jsOpts);
    if (s != NATS_OK) {
        error = NatsError("JetStream", s);
        connection.reset();
        return false;
    }
    return true;
}

} // namespace TavroFleet
