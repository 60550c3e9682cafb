// The one way a part is told it may wait: made whole at once, or with what its first use
// needs left until then (a dialog's controls until it is first shown, the sound probe until
// a sound or the preferences need it). The program's start-up makes its windows WhenNeeded,
// so that its first picture waits for nothing it does not show; a part made either way
// looks and acts the same from its first use on.
#pragma once

namespace platform {

enum class Construction { AtOnce, WhenNeeded };

}  // namespace platform
