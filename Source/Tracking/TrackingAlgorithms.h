#pragma once

// The algorithms the plug-in frame registers for tracking and teleoperation,
// in one include.
#include "Source/Teleoperation/TeleroboticsAlgorithm.h"
#include "Source/Tracking/GenericSocketTestingAlgorithm.h"
