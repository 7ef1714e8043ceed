#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Host/Config/Properties.h"
#include "Source/Common/RobotStreamType.h"

class QWidget;

namespace Kestrova {

class ImageView3D;

namespace Robotics {

class RobotModel;
class RobotStateStream;

/// Everything the plug-in needs to know to work with one robot type.
struct RobotBlueprint
{
	std::string name;
	std::function<std::shared_ptr<const RobotModel>()> loadModel;
	std::function<Properties(RobotStreamType)> streamCreationProperties;
	std::function<std::unique_ptr<RobotStateStream>(RobotStreamType, const Properties&)> createStream;
	std::function<QWidget*(RobotStateStream&, ImageView3D*)> createCustomControlWidget =
		[](RobotStateStream&, ImageView3D*) -> QWidget* { return nullptr; };
};

}  // namespace Robotics
}  // namespace Kestrova
