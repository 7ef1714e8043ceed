/*
 * Builds the visualisation's description of a robot tree: for each segment, in the tree's segment
 * order, one joint record from the segment's joint and one link record from its name. Each record
 * looks its name up in the tree's URDF model, and the link record also in the KDL tree, keeping
 * raw pointers into them; names missing there leave those pointers null. Link visuals are reduced
 * to mesh visuals, with origins converted through urdfPoseToKestrovaMatrix.
 */
#include "Source/Model/RobotDescription.h"

#include <stdexcept>

#include <kdl/tree.hpp>
#include <urdf_model/model.h>

#include "Host/Core/Log.h"
#include "Source/Common/Common.h"
#include "Source/Model/RobotTree.h"

namespace Kestrova {
namespace Robotics {
namespace {

// The switch has no default, so a value outside the three cases falls through to the throw.
int jointTypeCode(RobotJoint::Type type)
{
	switch (type)
	{
		case RobotJoint::Type::Fixed: return 0;
		case RobotJoint::Type::Revolute: return 1;
		case RobotJoint::Type::Prismatic: return 2;
	}
	throw std::runtime_error("Unsupported joint type");
}

// Name and type come from the tree's joint. The URDF pointer is set only for a non-null URDF joint
// of the same name, and limits only when that joint has a limits element; they are copied as the
// URDF writes them, not turned into millimetres.
RobotJointDescription describeJoint(const RobotJoint& joint, const urdf::ModelInterface& urdf)
{
	RobotJointDescription description;
	description.type = jointTypeCode(joint.type());
	description.name = joint.name();
	const auto urdfJoint = urdf.joints_.find(description.name);
	if (urdfJoint != urdf.joints_.end() && urdfJoint->second)
	{
		description.urdfJoint = urdfJoint->second.get();
		if (urdfJoint->second->limits)
			description.limits = std::make_pair(urdfJoint->second->limits->lower, urdfJoint->second->limits->upper);
	}
	return description;
}

void warnUnsupportedGeometry(const std::string& linkName)
{
	// Acceptance is checked first so the message string is only built when the warning will be
	// logged.
	if (Log::isAccepted(Log::Warning, ""))
		Log::log(Log::Warning, "", "Link " + linkName + " has an unsupported geometry type in the URDF specification, skipping");
}

std::optional<RobotLinkDescription::Visual> describeVisual(const urdf::Visual& visual, const std::string& linkName)
{
	// A visual without geometry is dropped silently; any non-mesh geometry is dropped with a
	// warning.
	if (!visual.geometry)
		return std::nullopt;
	if (visual.geometry->type != urdf::Geometry::MESH)
	{
		warnUnsupportedGeometry(linkName);
		return std::nullopt;
	}
	// The static_cast depends on the MESH check above.
	const auto& mesh = static_cast<const urdf::Mesh&>(*visual.geometry);
	RobotLinkDescription::Visual result;
	result.meshPath = mesh.filename;
	result.origin = urdfPoseToKestrovaMatrix(visual.origin);
	result.scale = Eigen::Vector3d(mesh.scale.x, mesh.scale.y, mesh.scale.z);
	// Without a material, color stays empty.
	if (visual.material)
	{
		const auto& color = visual.material->color;
		result.color = Eigen::Vector4d(color.r, color.g, color.b, color.a);
	}
	return result;
}

RobotLinkDescription describeLink(const std::string& name, const KDL::Tree& kdlTree, const urdf::ModelInterface& urdf)
{
	RobotLinkDescription description;
	description.name = name;
	const auto& elements = kdlTree.getSegments();
	const auto element = elements.find(name);
	// kdlElement stays null when the KDL tree has no segment of that name; the record is still
	// built.
	if (element != elements.end())
		description.kdlElement = &element->second;
	const auto urdfLink = urdf.links_.find(name);
	// Without a URDF link the record keeps no visuals and a null urdfLink.
	if (urdfLink == urdf.links_.end() || !urdfLink->second)
		return description;
	description.urdfLink = urdfLink->second.get();
	for (const auto& visual : urdfLink->second->visual_array)
	{
		// Null entries of the visual array are skipped.
		if (!visual)
			continue;
		if (auto described = describeVisual(*visual, name))
			description.visuals.push_back(std::move(*described));
	}
	return description;
}

}  // namespace

RobotDescription RobotDescription::describe(const RobotTree& tree)
{
	RobotDescription description;
	const urdf::ModelInterface& urdf = tree.getUrdf();
	const KDL::Tree& kdlTree = tree.tree();
	// Joints and links are pushed together, so joints[i] and links[i] describe the same segment.
	for (const auto& [name, segment] : tree.segments())
	{
		description.joints.push_back(describeJoint(*segment->joint(), urdf));
		description.links.push_back(describeLink(name, kdlTree, urdf));
	}
	return description;
}

}  // namespace Robotics
}  // namespace Kestrova
