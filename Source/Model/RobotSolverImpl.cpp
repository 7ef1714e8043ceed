/*
 * Keeps the tree pointer for backends; every operation is pure virtual.
 */
#include "Source/Model/RobotSolverImpl.h"

namespace Kestrova {
namespace Robotics {

RobotSolverImpl::RobotSolverImpl(const RobotTreeImpl* tree)
	: m_tree(tree)
{}

RobotSolverImpl::~RobotSolverImpl() = default;

}  // namespace Robotics
}  // namespace Kestrova
