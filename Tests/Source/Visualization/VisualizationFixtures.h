#pragma once

#include <memory>
#include <string>

#include "Source/Model/RobotModel.h"
#include "Tests/TestSupport/TemporaryDirectory.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

/// A three-link robot whose meshes are small OBJ files in a temporary folder:
/// - "base": one coloured mesh (green);
/// - "arm" (revolute joint about z, 0.2 m above base): a visual whose mesh is
///   missing, then one 0.1 m up along its link's z;
/// - "tip" (fixed, 0.3 m along the arm's x; flange and effector): one mesh with a
///   scale ("1 0 1" unless given, a zero factor, which is refused).
/// The meshes are 10 mm tetrahedra with a vertex at their origin.
class MeshRobot
{
public:
	explicit MeshRobot(const std::string& tipScale = "1 0 1");

	std::shared_ptr<const RobotModel> model;
	/// A valid mesh file and a path where no file is.
	std::string meshPath;
	std::string missingPath;

private:
	::Kestrova::Testing::TemporaryDirectory m_directory;
};

/// A robot with one link and no mesh visual.
std::shared_ptr<const RobotModel> robotWithoutMeshes();

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
