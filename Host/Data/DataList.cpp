#include "Host/Data/DataList.h"

#include "Host/Vision/SharedImageSet.h"

namespace Kestrova {

std::vector<SharedImageSet*> DataList::getImages(int kind, int modality) const
{
	std::vector<SharedImageSet*> images;
	for (SharedImageSet* set : get<SharedImageSet>())
		if ((kind == 0 || set->kind() == kind) && (modality == 0 || set->modality() == modality))
			images.push_back(set);
	return images;
}

DataList OwningDataList::asDataList() const
{
	DataList list;
	for (const auto& item : m_items)
		list.add(item.get());
	return list;
}

}  // namespace Kestrova
