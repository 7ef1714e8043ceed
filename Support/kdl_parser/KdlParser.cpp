#include "Support/kdl_parser/KdlParser.h"

#include <utility>
#include <vector>

#include <console_bridge/console.h>
#include <kdl/frames.hpp>
#include <kdl/rigidbodyinertia.hpp>

#include "Support/urdf_text/UrdfText.h"

namespace kdl_parser {
namespace {

KDL::Vector toKdl(const urdf::Vector3& v)
{
	return KDL::Vector(v.x, v.y, v.z);
}

KDL::Rotation toKdl(const urdf::Rotation& r)
{
	return KDL::Rotation::Quaternion(r.x, r.y, r.z, r.w);
}

KDL::Frame toKdl(const urdf::Pose& p)
{
	return KDL::Frame(toKdl(p.rotation), toKdl(p.position));
}

KDL::Joint toKdl(const urdf::Joint& joint)
{
	KDL::Frame parent_T_joint = toKdl(joint.parent_to_joint_origin_transform);
	switch (joint.type)
	{
		case urdf::Joint::REVOLUTE:
		case urdf::Joint::CONTINUOUS:
			return KDL::Joint(joint.name, parent_T_joint.p, parent_T_joint.M * toKdl(joint.axis), KDL::Joint::RotAxis);
		case urdf::Joint::PRISMATIC:
			return KDL::Joint(joint.name, parent_T_joint.p, parent_T_joint.M * toKdl(joint.axis), KDL::Joint::TransAxis);
		default: return KDL::Joint(joint.name, KDL::Joint::None);
	}
}

KDL::RigidBodyInertia toKdl(const urdf::InertialSharedPtr& inertial)
{
	if (!inertial)
		return KDL::RigidBodyInertia();
	KDL::Frame link_T_inertial = toKdl(inertial->origin);
	// The URDF gives the inertia about the centre of mass in the inertial frame;
	// KDL wants it about the link origin in the link frame.
	KDL::RotationalInertia atCentre(inertial->ixx, inertial->iyy, inertial->izz, inertial->ixy, inertial->ixz, inertial->iyz);
	KDL::RigidBodyInertia inInertialFrame(inertial->mass, KDL::Vector::Zero(), atCentre);
	return link_T_inertial * inInertialFrame;
}

bool addSegment(const urdf::Link& parent, const urdf::Link& child, KDL::Tree& tree)
{
	const urdf::JointSharedPtr& joint = child.parent_joint;
	if (!joint)
	{
		CONSOLE_BRIDGE_logError("Link '%s' has no joint to its parent '%s'", child.name.c_str(), parent.name.c_str());
		return false;
	}
	KDL::Segment segment(child.name, toKdl(*joint), toKdl(joint->parent_to_joint_origin_transform), toKdl(child.inertial));
	if (!tree.addSegment(segment, parent.name))
	{
		CONSOLE_BRIDGE_logError("Cannot add link '%s' below '%s' to the kinematic tree", child.name.c_str(), parent.name.c_str());
		return false;
	}
	return true;
}

/// Adds the links below root depth first, each link before its descendants and
/// siblings in the URDF's order: KDL numbers the joints in the order they are
/// added, and that pre-order numbering is what the rest of the model relies on.
/// The walk keeps its own stack, so a very deep URDF cannot exhaust the thread's.
bool addChildren(const urdf::LinkConstSharedPtr& root, KDL::Tree& tree)
{
	std::vector<std::pair<const urdf::Link*, const urdf::Link*>> pending;
	const auto pushChildren = [&pending](const urdf::Link& parent) {
		for (auto child = parent.child_links.rbegin(); child != parent.child_links.rend(); ++child)
			pending.emplace_back(&parent, child->get());
	};
	pushChildren(*root);
	while (!pending.empty())
	{
		const auto [parent, child] = pending.back();
		pending.pop_back();
		if (!addSegment(*parent, *child, tree))
			return false;
		pushChildren(*child);
	}
	return true;
}

}  // namespace

bool treeFromUrdfModel(const urdf::ModelInterface& model, KDL::Tree& tree)
{
	urdf::LinkConstSharedPtr root = model.getRoot();
	if (!root)
	{
		CONSOLE_BRIDGE_logError("The robot description '%s' has no root link", model.getName().c_str());
		return false;
	}
	tree = KDL::Tree(root->name);
	return addChildren(root, tree);
}

bool treeFromString(const std::string& xml, KDL::Tree& tree)
{
	std::string problem;
	const auto model = urdf_text::parse(xml, &problem);
	if (!problem.empty())
		CONSOLE_BRIDGE_logError("%s", problem.c_str());
	return model && treeFromUrdfModel(*model, tree);
}

}  // namespace kdl_parser
