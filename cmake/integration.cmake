# Installs what fits kestrum into shells and editors: the bash and zsh
# completions of kestrum-config, and the JSON Schema of config.json.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/completion/kestrum-config.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kestrum-config
        COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_kestrum-config
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/schema/config.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrum
        COMPONENT runtime)
