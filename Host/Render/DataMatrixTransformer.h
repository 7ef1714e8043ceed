#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Geometry>

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"
#include "Host/Render/TransformerManipulator.h"

namespace Kestrova {

class Data;
class ImageView3D;
class InteractiveObject;

/// The interactive pose editor of a 3D view: three arrows that move a pose along
/// its axes, three rings that turn it about them and a ball in its centre that
/// moves it in the plane of the screen. The handles (parts) are interactive
/// objects that the transformer owns and adds to its view (init). A drag reports
/// start, move and stop events (onStartEvent, onMoveEvent, onStopEvent); the
/// default handling moves the transformer (and its data object, when it has one)
/// to the pose the drag asks for. Subclasses add their own reactions by
/// overriding the event handlers and calling the base first.
///
/// Parameters: "arrowLength" (millimetres, 100), "ballRadius" (millimetres, 8).
///
/// Threads: construction, init, show, hide, the event handlers and the
/// destructor run on the GUI thread. setMatrix and matrix may be called from
/// any thread (a goal computed on a solver thread moves the handles): m_mutex
/// guards the pose; the handles' matrices are GL object matrices, which take
/// their own lock. The view shows the new pose at its next frame, which setMatrix
/// requests.
class DataMatrixTransformer : public TransformerManipulatorListener, public Configurable
{
public:
	/// The pose starts at the data object's matrix (the identity without one).
	/// The data object is not owned and must outlive the transformer.
	explicit DataMatrixTransformer(Data* data = nullptr);
	~DataMatrixTransformer() override;
	DataMatrixTransformer(const DataMatrixTransformer&) = delete;
	DataMatrixTransformer& operator=(const DataMatrixTransformer&) = delete;

	/// Dispatches a handle's event to the handler of its type.
	void onManipulatorEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event) override;
	Eigen::Matrix4d manipulatedMatrix() const override { return matrix(); }

	/// Adds the handles to the view (removing them from a previous one) and shows
	/// or hides them. A null view takes them out of every view.
	virtual void init(ImageView3D* view, bool show);
	/// Makes every handle visible; false (and nothing changes) without a view.
	virtual bool show();
	/// Makes every handle invisible; false (and nothing changes) without a view.
	virtual bool hide();

	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	/// Highlights the handle under the mouse.
	virtual void onHoverEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event);
	virtual void onStartEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event);
	/// Moves the transformer (and the data object) to the event's matrix.
	virtual void onMoveEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event);
	/// The same as a move, then the drag's highlight ends.
	virtual void onStopEvent(TransformerManipulator* manipulator, TransformerManipulatorEvent* event);

	/// Moves the handles to the pose (and the data object, when there is one).
	void setMatrix(const Eigen::Isometry3d& pose);
	void setMatrix(const Eigen::Matrix4d& pose);
	Eigen::Matrix4d matrix() const;

	/// The handles in the order they were created: the in-plane ball, the arrows
	/// along X, Y and Z, then the rings about X, Y and Z.
	const std::vector<std::unique_ptr<InteractiveObject>>& parts() const { return m_parts; }
	ImageView3D* view() const { return m_view.load(); }
	Data* data() const { return m_data; }
	/// Whether show() was the last of show and hide (init counts as either).
	bool isShown() const { return m_shown; }

	/// The manipulator of a handle made by this transformer, or null.
	TransformerManipulator* manipulatorOf(InteractiveObject* part) const;

protected:
	/// Make the handles; called once by the constructor (so the base versions run).
	virtual std::unique_ptr<InteractiveObject> createRing(int axis);
	virtual std::unique_ptr<InteractiveObject> createArrow(int axis);
	virtual std::unique_ptr<InteractiveObject> createSphere();

private:
	void createParts();
	/// Gives every handle the current pose; the view is asked for a frame.
	void placeParts();

	Data* m_data;
	std::atomic<ImageView3D*> m_view{nullptr};
	bool m_shown = false;
	std::vector<std::unique_ptr<InteractiveObject>> m_parts;
	mutable std::mutex m_mutex;
	Eigen::Matrix4d m_matrix = Eigen::Matrix4d::Identity();
	Parameter<double> m_arrowLength{this, "arrowLength", 100.0};
	Parameter<double> m_ballRadius{this, "ballRadius", 8.0};
};

}  // namespace Kestrova
