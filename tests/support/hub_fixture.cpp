/*
 * Sets up a test's fake hub and client; the hub listens before the client is aimed, since its
 * address includes the port it got.
 */
#include "support/hub_fixture.h"

#include <QUrl>

bool HubFixture::startHub(Client client) {
    m_api = ApiService{};
    m_api.setToken(std::move(client.token));
    if (client.aimed)
        return replaceHub();
    m_hub = std::make_unique<FakeHub>();
    return m_hub->listen();
}

bool HubFixture::startHub() {
    return startHub(Client{});
}

bool HubFixture::replaceHub() {
    m_hub = std::make_unique<FakeHub>();
    if (!m_hub->listen())
        return false;
    m_api.setHub(QUrl(m_hub->baseUrl()));
    return true;
}
