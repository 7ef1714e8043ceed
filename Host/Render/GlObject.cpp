#include "Host/Render/GlObject.h"

namespace Kestrova {

GlObject::GlObject() = default;
GlObject::~GlObject() = default;

Eigen::Matrix4d GlObject::matrix() const
{
	std::lock_guard<std::mutex> lock(m_matrixMutex);
	return m_matrix;
}

void GlObject::setMatrix(const Eigen::Matrix4d& world_T_object)
{
	std::lock_guard<std::mutex> lock(m_matrixMutex);
	m_matrix = world_T_object;
}

}  // namespace Kestrova
