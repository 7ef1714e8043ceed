/*
 * Forwards visibility and pose to whatever GL object the subclass returns. With no GL object, the
 * setters do nothing, and the getters report hidden and an identity pose.
 */
#include "Host/Render/InteractiveObject.h"

#include "Host/Render/GlObject.h"

namespace Kestrova {

void InteractiveObject::setVisible(bool visible)
{
	if (GlObject* object = glObject())
		object->setVisible(visible);
}

bool InteractiveObject::isVisible() const
{
	const GlObject* object = glObject();
	return object && object->isVisible();
}

void InteractiveObject::setMatrix(const Eigen::Matrix4d& world_T_object)
{
	if (GlObject* object = glObject())
		object->setMatrix(world_T_object);
}

Eigen::Matrix4d InteractiveObject::matrix() const
{
	const GlObject* object = glObject();
	// Identity rather than zero, so a caller composing poses with this result leaves them
	// unchanged.
	return object ? object->matrix() : Eigen::Matrix4d::Identity();
}

}  // namespace Kestrova
