# Builds the asset folder of the catalogue scenarios: the app's catalogue data as committed,
# with the fixture scenes (and the damaged catalogue) of this folder on top.
#   cmake -DAPP_ASSETS=<assets> -DFIXTURE=<this folder>/assets -DOUT=<folder> -P assemble_assets.cmake
file(REMOVE_RECURSE ${OUT})
foreach(dir catalogue Logos Materials ui texts)
  if(EXISTS ${APP_ASSETS}/${dir})
    file(COPY ${APP_ASSETS}/${dir} DESTINATION ${OUT})
  endif()
endforeach()
file(COPY ${FIXTURE}/ DESTINATION ${OUT})
