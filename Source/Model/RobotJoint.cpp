/*
 * Stores one tree joint's name, moved segment, parent, type, limits, passive flag and optional
 * mimicked joint as given; each accessor returns a copy.
 */
#include "Source/Model/RobotJoint.h"

namespace Kestrova {
namespace Robotics {

RobotJoint::RobotJoint(std::string name, std::string segment, std::string parent, const Type& type,
	std::pair<double, double> limits, bool passive, std::optional<std::string> mimics)
	: m_name(std::move(name))
	, m_segment(std::move(segment))
	, m_parent(std::move(parent))
	, m_mimics(std::move(mimics))
	, m_passive(passive)
	, m_type(type)
	, m_limits(limits)
{}

RobotJoint::Type RobotJoint::type() const
{
	return m_type;
}

std::string RobotJoint::name() const
{
	return m_name;
}

std::string RobotJoint::segment() const
{
	return m_segment;
}

std::string RobotJoint::parent() const
{
	return m_parent;
}

std::pair<double, double> RobotJoint::limits() const
{
	return m_limits;
}

std::optional<std::string> RobotJoint::mimics() const
{
	return m_mimics;
}

bool RobotJoint::isPassive() const
{
	return m_passive;
}

// Activeness depends on the type alone: a passive or mimicking revolute or prismatic joint still
// counts as active.
bool RobotJoint::isActive() const
{
	return m_type == Type::Revolute || m_type == Type::Prismatic;
}

}  // namespace Robotics
}  // namespace Kestrova
