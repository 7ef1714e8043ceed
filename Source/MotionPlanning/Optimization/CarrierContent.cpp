/*
 * Implements copying, moving and destruction of the holder through the operations table of the
 * held type. Each transfer asks that table to copy or move the object, which lands in this
 * holder's buffer when it fits inline and otherwise stays on, or goes to, the heap. The holder
 * then takes the same table.
 */
#include "Source/MotionPlanning/Optimization/CarrierContent.h"

namespace Kestrova::Robotics::MotionPlanning::Optimization {

CarrierContent::CarrierContent(const CarrierContent& other)
{
	if (other.m_operations)
	{
		m_object = other.m_operations->copy(other.m_object, m_buffer);
		m_operations = other.m_operations;
	}
}

CarrierContent::CarrierContent(CarrierContent&& other) noexcept
{
	if (other.m_operations)
	{
		m_object = other.m_operations->move(other.m_object, m_buffer);
		m_operations = other.m_operations;
		// An inline source still holds a live moved-from object in its own buffer, so it must be
		// destroyed. A heap object was handed over by pointer, so the source only forgets it.
		if (other.isInline())
		{
			other.release();
		}
		else
		{
			other.m_object = nullptr;
			other.m_operations = nullptr;
		}
	}
}

CarrierContent& CarrierContent::operator=(const CarrierContent& other)
{
	if (this != &other)
	{
		// The copy is made before anything is released, so a throwing copy leaves this holder as
		// it was.
		CarrierContent copy(other);
		*this = std::move(copy);
	}
	return *this;
}

CarrierContent& CarrierContent::operator=(CarrierContent&& other) noexcept
{
	if (this != &other)
	{
		// The old object is destroyed before the buffer can be reused by the incoming one.
		release();
		if (other.m_operations)
		{
			m_object = other.m_operations->move(other.m_object, m_buffer);
			m_operations = other.m_operations;
			if (other.isInline())
			{
				other.release();
			}
			else
			{
				other.m_object = nullptr;
				other.m_operations = nullptr;
			}
		}
	}
	return *this;
}

CarrierContent::~CarrierContent()
{
	release();
}

void CarrierContent::release()
{
	if (m_operations)
	{
		m_operations->destroy(m_object, isInline());
	}
	m_object = nullptr;
	m_operations = nullptr;
}

}  // namespace Kestrova::Robotics::MotionPlanning::Optimization
