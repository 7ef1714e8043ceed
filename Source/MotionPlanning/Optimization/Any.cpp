/*
 * Defines the empty, unshared Any, whose void tag matches no typed access.
 */
#include "Source/MotionPlanning/Optimization/Any.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

Any::Any()
	: m_typeHash(TypeTag::of<void>().hash)
	, m_typeName(TypeTag::of<void>().name)
	, m_isSharedPtr(false)
{}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
