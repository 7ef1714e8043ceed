#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QWidget>

#include "Host/Config/Configurable.h"
#include "Host/Signals/Signal.h"
#include "Host/Signals/SignalReceiver.h"

class QListWidgetItem;

namespace Kestrova {

class GlObject;
class ImageView3D;
class StreamData;

namespace Robotics {

class RobotStateStream;
class Ui_RobotTrajectorySubcontroller;

/// The trajectory section of the goal panel: an interpolation method and a number
/// of points. The section is present but inert: the goal panel keeps it hidden,
/// nothing emits jointGoalProposed, and every operation besides construction and
/// destruction leaves the panel, the stream and the given properties unchanged.
///
/// Threads: GUI thread only.
class RobotTrajectorySubcontroller : public QWidget, public SignalReceiver, public Configurable
{
	Q_OBJECT

public:
	/// The removal operation of the (so far absent) list of trajectory items.
	class ItemList
	{
	public:
		virtual ~ItemList() = default;
		virtual void removeItem(int index, const std::string& name) = 0;
	};

	explicit RobotTrajectorySubcontroller(QWidget* parent = nullptr);
	~RobotTrajectorySubcontroller() override;

	void init(RobotStateStream* stream, ImageView3D* view);
	void onNewData(const StreamData& data);
	void onItemSelected(QListWidgetItem* item);
	void onItemAdded(QListWidgetItem* item);
	/// Passes the removal on to the item list; without a list it does nothing.
	void onItemRemoved(int index, std::string name);
	void updateGui();
	void updateTrajectory();

	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;

	/// A proposed joint goal; the goal panel connects its joint-goal handler.
	Signal<Eigen::VectorXd> jointGoalProposed;

public Q_SLOTS:
	void setJointGoal(const Eigen::VectorXd& jointPos);

private:
	std::unique_ptr<Ui_RobotTrajectorySubcontroller> m_ui;
	ImageView3D* m_view = nullptr;
	/// Graphics objects added to the view, removed from it and deleted on destruction.
	std::vector<std::unique_ptr<GlObject>> m_glObjects;
	std::unique_ptr<ItemList> m_itemList;
};

}  // namespace Robotics
}  // namespace Kestrova
