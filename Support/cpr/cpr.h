#pragma once

#include "Support/cpr/Response.h"
#include "Support/cpr/Session.h"
#include "Support/cpr/Types.h"
