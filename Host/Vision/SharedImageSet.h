#pragma once

#include <memory>
#include <vector>

#include "Host/Data/Data.h"
#include "Host/Vision/SharedImage.h"

namespace Kestrova {

/// An ordered set of images (frames of one camera, say) held as shared
/// pointers, with the data components of a data object (e.g. the camera
/// calibration).
///
/// Not synchronised: a set is filled and read by one thread at a time.
class SharedImageSet : public Data
{
public:
	/// Data kind of image sets (see DataList::getImages).
	static constexpr int imageKind = 1;

	explicit SharedImageSet(std::string name = "");
	SharedImageSet(const SharedImageSet& other) = delete;
	~SharedImageSet() override;

	int kind() const override { return imageKind; }

	/// Appends the image (shared, not copied); null is ignored.
	void add(std::shared_ptr<SharedImage> image);
	virtual int size() const { return static_cast<int>(m_images.size()); }
	/// Image `index`, or null when there is none.
	virtual std::shared_ptr<SharedImage> get(int index) const;
	const std::vector<std::shared_ptr<SharedImage>>& images() const { return m_images; }

	/// A deep copy: name, matrix, data components and a copy of every image.
	virtual std::unique_ptr<SharedImageSet> clone() const;

protected:
	/// Copies name, matrix and components of `other`; the images are copied deeply.
	SharedImageSet(const SharedImageSet& other, bool deepImages);

private:
	std::vector<std::shared_ptr<SharedImage>> m_images;
};

}  // namespace Kestrova
