/*
 * Builds a non-owning view of the owned items, in the same order.
 */
#include "Host/Data/DataList.h"

namespace Kestrova {

DataList OwningDataList::asDataList() const
{
	DataList list;
	for (const auto& item : m_items)
		list.add(item.get());
	return list;
}

}  // namespace Kestrova
