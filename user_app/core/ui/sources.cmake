# The widget kit, beside the pieces of it that the start needs (tarnel_start).
target_sources(tarnel_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/app_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/bottom_sheet.cpp ${CMAKE_CURRENT_LIST_DIR}/bottom_sheet.h
  ${CMAKE_CURRENT_LIST_DIR}/button.cpp ${CMAKE_CURRENT_LIST_DIR}/button.h
  ${CMAKE_CURRENT_LIST_DIR}/card.cpp ${CMAKE_CURRENT_LIST_DIR}/card.h
  ${CMAKE_CURRENT_LIST_DIR}/chip.cpp ${CMAKE_CURRENT_LIST_DIR}/chip.h
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/discard_later.h
  ${CMAKE_CURRENT_LIST_DIR}/error_band.cpp ${CMAKE_CURRENT_LIST_DIR}/error_band.h
  ${CMAKE_CURRENT_LIST_DIR}/icon_button.cpp ${CMAKE_CURRENT_LIST_DIR}/icon_button.h
  ${CMAKE_CURRENT_LIST_DIR}/icon_view.cpp ${CMAKE_CURRENT_LIST_DIR}/icon_view.h
  ${CMAKE_CURRENT_LIST_DIR}/list_item.cpp ${CMAKE_CURRENT_LIST_DIR}/list_item.h
  ${CMAKE_CURRENT_LIST_DIR}/overlay.cpp ${CMAKE_CURRENT_LIST_DIR}/overlay.h
  ${CMAKE_CURRENT_LIST_DIR}/pill.cpp ${CMAKE_CURRENT_LIST_DIR}/pill.h
  ${CMAKE_CURRENT_LIST_DIR}/pressable.cpp ${CMAKE_CURRENT_LIST_DIR}/pressable.h
  ${CMAKE_CURRENT_LIST_DIR}/progress_ring.cpp ${CMAKE_CURRENT_LIST_DIR}/progress_ring.h
  ${CMAKE_CURRENT_LIST_DIR}/pushed_page.cpp ${CMAKE_CURRENT_LIST_DIR}/pushed_page.h
  ${CMAKE_CURRENT_LIST_DIR}/radio_list.cpp ${CMAKE_CURRENT_LIST_DIR}/radio_list.h
  ${CMAKE_CURRENT_LIST_DIR}/scroll_column.cpp ${CMAKE_CURRENT_LIST_DIR}/scroll_column.h
  ${CMAKE_CURRENT_LIST_DIR}/search_field.cpp ${CMAKE_CURRENT_LIST_DIR}/search_field.h
  ${CMAKE_CURRENT_LIST_DIR}/segmented_button.cpp ${CMAKE_CURRENT_LIST_DIR}/segmented_button.h
  ${CMAKE_CURRENT_LIST_DIR}/shadow.cpp ${CMAKE_CURRENT_LIST_DIR}/shadow.h
  ${CMAKE_CURRENT_LIST_DIR}/snack_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/snack_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/state_layer.cpp ${CMAKE_CURRENT_LIST_DIR}/state_layer.h
  ${CMAKE_CURRENT_LIST_DIR}/surface.cpp ${CMAKE_CURRENT_LIST_DIR}/surface.h
  ${CMAKE_CURRENT_LIST_DIR}/status_badge.cpp ${CMAKE_CURRENT_LIST_DIR}/status_badge.h
  ${CMAKE_CURRENT_LIST_DIR}/text_field.cpp ${CMAKE_CURRENT_LIST_DIR}/text_field.h
  # Lists, tabs and the main navigation
  ${CMAKE_CURRENT_LIST_DIR}/card_list_view.cpp ${CMAKE_CURRENT_LIST_DIR}/card_list_view.h
  ${CMAKE_CURRENT_LIST_DIR}/drag_gesture.cpp ${CMAKE_CURRENT_LIST_DIR}/drag_gesture.h
  ${CMAKE_CURRENT_LIST_DIR}/flow_layout.cpp ${CMAKE_CURRENT_LIST_DIR}/flow_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/navigation_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/navigation_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/refreshable_list.cpp ${CMAKE_CURRENT_LIST_DIR}/refreshable_list.h
  ${CMAKE_CURRENT_LIST_DIR}/scroll_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/scroll_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/swipe_pages.cpp ${CMAKE_CURRENT_LIST_DIR}/swipe_pages.h
  ${CMAKE_CURRENT_LIST_DIR}/swipe_to_dismiss.cpp ${CMAKE_CURRENT_LIST_DIR}/swipe_to_dismiss.h
  ${CMAKE_CURRENT_LIST_DIR}/tab_bar.cpp ${CMAKE_CURRENT_LIST_DIR}/tab_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/tab_controller.cpp ${CMAKE_CURRENT_LIST_DIR}/tab_controller.h
)

