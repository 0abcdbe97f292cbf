#pragma once

// doctor names the same ignored keys of orvo.yaml that loading warns about.

#include "config/unknown_keys.h"

namespace orvo::doctor {

using config::FindUnknownKeys;
using config::NearestName;
using config::UnknownKey;

}  // namespace orvo::doctor
