// One device card of the right panel: the group's icon, its name, a status line and (on three
// cards) a detail line; the monitor strip's card also carries the installation gear. A press on
// the card makes its group the active one. The card update of the window core fills the texts,
// colours and highlight afterwards; this builder sets only the gear's tool tip.
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widgets/card_frame.h"
#include "ui/widgets/device_icon_widget.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/window/main_window.h"

namespace brilvane {

QFrame* MainWindow::_create_device_card(const std::string& card_key, const std::string& icon_kind,
                                        const std::string& title_key, bool show_detail) {
  auto* card = new CardFrame(QString::fromStdString(card_key), [this](const QString& key) {
    _guarded("_set_active_device_group", [&] { _set_active_device_group(key.toStdString()); });
  });
  card->setObjectName("device_card");
  card->setProperty("selected", false);
  card->setMinimumHeight(84);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(10, 8, 6, 6);
  row->setSpacing(0);

  auto* icon = new DeviceIconWidget(QString::fromStdString(icon_kind));
  auto* icon_wrap = new QWidget(card);
  auto* icon_layout = new QVBoxLayout(icon_wrap);
  icon_layout->setContentsMargins(0, 0, 0, 0);
  icon_layout->setSpacing(0);
  icon_layout->addStretch();
  icon_layout->addWidget(icon, 0, Qt::AlignCenter);
  icon_layout->addStretch();
  icon_wrap->setFixedWidth(70);
  row->addWidget(icon_wrap, 0);

  auto* text_wrap = new QWidget(card);
  text_wrap->setMinimumWidth(0);
  text_wrap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* col = new QVBoxLayout(text_wrap);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(2);
  // Long titles ("Беспроводные субустройства") shrink only so far, then elide (whole text as tooltip).
  auto* title = new FitTextLabel(nullptr, 12, 16);
  title->setObjectName("device_card_title");
  title->setMinimumWidth(0);
  auto* status = new QLabel(QString());
  status->setObjectName("device_card_status");
  status->setMinimumWidth(0);
  auto* detail = new FitTextLabel(nullptr, 9, 12);
  detail->setObjectName("device_card_detail");
  detail->setMinimumWidth(0);
  detail->setWordWrap(false);
  detail->setVisible(show_detail);
  col->addWidget(title, 0);
  col->addWidget(status, 0);
  col->addWidget(detail, 0);
  col->addStretch();
  row->addWidget(text_wrap, 1);

  QToolButton* install_btn = nullptr;
  if (card_key == "monitor_strip") {
    install_btn = new QToolButton(card);
    install_btn->setObjectName("install_gear");
    install_btn->setText(QString::fromUtf8("\u2699"));
    install_btn->setToolTip(_active_text().text("install_settings_title", "Light Strip Installation"));
    install_btn->setFixedSize(48, 48);
    connect(install_btn, &QToolButton::clicked, this,
            [this](bool) { _guarded("_open_controller_install_dialog", [this] { _open_controller_install_dialog(); }); });
    row->addWidget(install_btn, 0, Qt::AlignRight | Qt::AlignBottom);
  }

  _device_cards.insert(card_key, DeviceCardEntry{.title_key = title_key,
                                                 .card = card,
                                                 .title = title,
                                                 .status = status,
                                                 .detail = detail,
                                                 .show_detail = show_detail,
                                                 .install_btn = install_btn});
  return card;
}

}  // namespace brilvane
