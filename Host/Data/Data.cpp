/*
 * Stores a data object's name and matrix behind one mutex. A matrix change stores the value and
 * then emits signalMatrixChanged.
 */
#include "Host/Data/Data.h"

namespace Kestrova {

Data::Data(std::string name)
	: m_name(std::move(name))
{}

// Name and matrix are read through the other object's locked accessors, and the components are
// deep-copied. The signal and the mutex are default-constructed, so connections are not copied.
Data::Data(const Data& other)
	: m_name(other.name())
	, m_matrixToWorld(other.matrixToWorld())
	, m_components(other.m_components)
{}

Data::~Data() = default;

std::string Data::name() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_name;
}

void Data::setName(const std::string& name)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_name = name;
}

Eigen::Matrix4d Data::matrixToWorld() const
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_matrixToWorld;
}

void Data::setMatrixToWorld(const Eigen::Matrix4d& matrix)
{
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_matrixToWorld = matrix;
	}
	signalMatrixChanged.emitSignal(this);
}

}  // namespace Kestrova
