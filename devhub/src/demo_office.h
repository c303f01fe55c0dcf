#pragma once

#include "hub_store.h"

#include <QString>

// The office that a first start creates, so that the client can be tried at once: an
// administrator, approved members with and without a password, one member still waiting for
// approval, files of several kinds in nested folders, shares and notifications.
namespace demo_office {

void seed(HubStore& store);
// The members with their invite codes, Office IDs and, while unchanged, their demo passwords.
[[nodiscard]] QString signInTable(HubStore& store);

} // namespace demo_office
