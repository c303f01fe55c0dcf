# The kit's icons, compiled in under :/icons/<name>.svg.
set(tarnel_icon_files
  check_circle.svg close.svg cloud_upload.svg code.svg dns.svg error_outline.svg folder.svg info_outline.svg
  lock_outline.svg person_outline.svg refresh.svg router.svg search.svg visibility.svg
  visibility_off.svg vpn_key.svg waving_hand.svg wifi.svg wifi_find.svg wifi_off.svg
  wifi_tethering.svg
  # Files and the main navigation
  chevron_right.svg create_new_folder.svg description.svg folder_open.svg folder_outline.svg home.svg
  image.svg insert_drive_file_outline.svg lock.svg notifications.svg notifications_outline.svg
  picture_as_pdf.svg picture_as_pdf_outline.svg slideshow.svg table_chart.svg text_snippet.svg
  # Notifications, pushed pages, the developer info and signing out
  arrow_back.svg chat.svg delete.svg email.svg file_download.svg language.svg logout.svg
  music_note.svg notifications_off.svg open_in_new.svg send.svg share.svg
  # PDF tools
  burst_mode.svg invert_colors.svg merge_type.svg
  # File actions, sharing and sending
  badge.svg check.svg drive_file_move.svg edit.svg
)
list(TRANSFORM tarnel_icon_files PREPEND ${CMAKE_CURRENT_LIST_DIR}/icons/)
qt_add_resources(tarnel_start "icons"
  PREFIX "/icons"
  BASE ${CMAKE_CURRENT_LIST_DIR}/icons
  FILES ${tarnel_icon_files}
)
