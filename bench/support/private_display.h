#pragma once

// The client benchmarks paint on a private X server (Xvfb): the offscreen platform paints but
// shows nothing. A benchmark starts one and runs itself again on it.
namespace PrivateDisplay {

// Whether this process is the run on the private display.
[[nodiscard]] bool isCurrent();
// Starts a private X server and this program again on it, with the same arguments; returns its
// exit code.
[[nodiscard]] int runAgainOnOne(int argc, char** argv);

} // namespace PrivateDisplay
