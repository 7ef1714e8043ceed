/*
 * Moves the child matching the pointer out of the group to the caller; a pointer the group does
 * not hold gives null.
 */
#include "Host/Data/DataGroup.h"

namespace Kestrova {

std::unique_ptr<Data> DataGroup::take(Data* item)
{
	for (auto it = m_children.begin(); it != m_children.end(); ++it)
		if (it->get() == item)
		{
			std::unique_ptr<Data> taken = std::move(*it);
			m_children.erase(it);
			return taken;
		}
	return nullptr;
}

}  // namespace Kestrova
