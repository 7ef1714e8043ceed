#pragma once

#include "Host/Gui/DefaultAlgorithmController.h"

namespace Kestrova {
namespace Robotics {

class CreateRobotStreamAlgorithm;
class ManageRobotStreamAlgorithm;
class LoadRobotModelAlgorithm;

/// The panel of "Create Robot Stream".
class CreateRobotStreamController : public DefaultAlgorithmController
{
	Q_OBJECT
public:
	explicit CreateRobotStreamController(CreateRobotStreamAlgorithm* algorithm);
};

/// The panel that manages one robot stream.
class ManageRobotStreamController : public AlgorithmController
{
	Q_OBJECT
public:
	explicit ManageRobotStreamController(ManageRobotStreamAlgorithm* algorithm);
};

/// The panel of "Load Robot Model".
class LoadRobotModelController : public DefaultAlgorithmController
{
	Q_OBJECT
public:
	explicit LoadRobotModelController(LoadRobotModelAlgorithm* algorithm);
};

}  // namespace Robotics
}  // namespace Kestrova
