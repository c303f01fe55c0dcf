#pragma once

#include "services/api_service.h"
#include "support/fake_hub.h"

#include <QString>
#include <memory>
#include <optional>

// What most tests start from: a fake hub listening on 127.0.0.1 and a client of it. A test class
// derives from it beside QObject and calls startHub() in init(), so that every test function has
// a hub and a client of its own.
class HubFixture {
protected:
    // How the client starts.
    struct Client {
        // Aimed at the hub; a test of a screen that aims the client itself starts without.
        bool aimed = true;
        // The bearer token of a signed-in client; none: signed out.
        std::optional<QString> token;
    };

    // A new hub, listening, and a new client as `client` says (aimed at the hub and signed out
    // when not given); false when the hub could not listen.
    [[nodiscard]] bool startHub(Client client);
    [[nodiscard]] bool startHub();
    // A new hub in place of the old one, at a port of its own, with the client aimed at it and
    // otherwise as it was; false when the hub could not listen.
    [[nodiscard]] bool replaceHub();

    std::unique_ptr<FakeHub> m_hub;
    ApiService m_api;
};
