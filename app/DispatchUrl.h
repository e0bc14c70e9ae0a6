// Text of the dispatch requests, without the registry.
#pragma once

namespace nmb {}  // namespace nmb
