/*
 * Thin accessors over one link and its attaching joint: the segment's name comes from the link,
 * its parent's name from the joint, and leaf status from the link's child list.
 */
#include "Source/Model/RobotSegment.h"

namespace Kestrova {
namespace Robotics {

RobotSegment::RobotSegment(RobotLink link, std::shared_ptr<const RobotJoint> joint)
	: m_link(std::move(link))
	, m_joint(std::move(joint))
{}

std::string RobotSegment::name() const
{
	return m_link.name();
}

const RobotLink& RobotSegment::link() const
{
	return m_link;
}

const std::shared_ptr<const RobotJoint>& RobotSegment::joint() const
{
	return m_joint;
}

std::string RobotSegment::parent() const
{
	return m_joint->parent();
}

bool RobotSegment::isLeaf() const
{
	return m_link.children().empty();
}

}  // namespace Robotics
}  // namespace Kestrova
