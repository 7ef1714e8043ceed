#pragma once

#include <Eigen/Core>

#include "Host/Core/NotCopyable.h"

namespace Kestrova {

class GlObject;
class Manipulator;

/// A GL object with a manipulator, as a 3D view takes it
/// (ImageView3D::addInteractiveObject). The view draws the GL object and routes
/// mouse events to the manipulator; it does not own the interactive object.
///
/// Threads: as GlObject (visibility and matrix from any thread), the rest on the
/// GUI thread.
class InteractiveObject : public Utils::NotCopyable
{
public:
	virtual ~InteractiveObject() = default;

	virtual GlObject* glObject() = 0;
	virtual const GlObject* glObject() const = 0;
	virtual Manipulator* manipulator() = 0;

	void setVisible(bool visible);
	bool isVisible() const;
	/// The GL object's pose in the world.
	void setMatrix(const Eigen::Matrix4d& world_T_object);
	Eigen::Matrix4d matrix() const;
};

}  // namespace Kestrova
