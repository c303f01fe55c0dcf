#pragma once

#include <QString>

// Certificate authorities that the client trusts besides the system's, for a hub behind a server
// whose certificate an authority of the office's own signed: the PEM file that the environment
// variable TARNEL_TRUSTED_CERTIFICATES names. Every TLS connection made afterwards trusts them.

// Trusts the certificates in the PEM file `path` as well; what went wrong, or empty.
[[nodiscard]] QString trustAuthoritiesIn(const QString& path);

// trustAuthoritiesIn() for the file that TARNEL_TRUSTED_CERTIFICATES names, if it names one.
[[nodiscard]] QString trustAuthoritiesFromEnvironment();
