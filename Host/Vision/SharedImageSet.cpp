#include "Host/Vision/SharedImageSet.h"

#include "Host/Data/DataList.h"

namespace Kestrova {

SharedImageSet::SharedImageSet(std::string name)
	: Data(std::move(name))
{}

SharedImageSet::SharedImageSet(const SharedImageSet& other, bool deepImages)
	: Data(other)
{
	m_images.reserve(other.m_images.size());
	for (const auto& image : other.m_images)
		m_images.push_back(deepImages ? std::shared_ptr<SharedImage>(image->clone()) : image);
}

SharedImageSet::~SharedImageSet() = default;

void SharedImageSet::add(std::shared_ptr<SharedImage> image)
{
	if (image)
		m_images.push_back(std::move(image));
}

std::shared_ptr<SharedImage> SharedImageSet::get(int index) const
{
	if (index < 0 || index >= static_cast<int>(m_images.size()))
		return nullptr;
	return m_images[static_cast<size_t>(index)];
}

std::unique_ptr<SharedImageSet> SharedImageSet::clone() const
{
	return std::unique_ptr<SharedImageSet>(new SharedImageSet(*this, true));
}

// DataList's image query is defined beside the image sets, so that the data layer
// knows image sets only by name and never depends on the vision layer.
std::vector<SharedImageSet*> DataList::getImages(int kind, int modality) const
{
	std::vector<SharedImageSet*> images;
	for (SharedImageSet* set : get<SharedImageSet>())
		if ((kind == 0 || set->kind() == kind) && (modality == 0 || set->modality() == modality))
			images.push_back(set);
	return images;
}

}  // namespace Kestrova
