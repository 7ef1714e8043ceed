/*
 * Gives each GL object a process-wide serial from one atomic counter, and bumps the revision only
 * when visibility or the matrix actually takes a new value.
 */
#include "Host/Render/GlObject.h"

namespace Kestrova {

namespace {

std::atomic<uint64_t> serials{0};

}  // namespace

GlObject::GlObject()
	: m_serial(++serials)
{}
GlObject::~GlObject() = default;

void GlObject::setVisible(bool visible)
{
	if (m_visible.exchange(visible) != visible)
		markChanged();
}

Eigen::Matrix4d GlObject::matrix() const
{
	std::lock_guard<std::mutex> lock(m_matrixMutex);
	return m_matrix;
}

void GlObject::setMatrix(const Eigen::Matrix4d& world_T_object)
{
	{
		std::lock_guard<std::mutex> lock(m_matrixMutex);
		// An equal matrix returns here, so no revision is counted.
		if (m_matrix == world_T_object)
			return;
		m_matrix = world_T_object;
	}
	markChanged();
}

}  // namespace Kestrova
