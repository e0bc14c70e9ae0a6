// Text of the batch scripts, without the file system.
#pragma once

namespace nmb {}  // namespace nmb
