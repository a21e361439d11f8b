# Builds the asset folder of the house scenarios: the app's assets as committed, with the
# fixture scene and its build list of this folder on top.
#   cmake -DAPP_ASSETS=<assets> -DFIXTURE=<this folder>/assets -DOUT=<folder> -P assemble_assets.cmake
file(REMOVE_RECURSE ${OUT})
foreach(dir Materials Textures Pano360 Music Sound ui texts)
  if(EXISTS ${APP_ASSETS}/${dir})
    file(COPY ${APP_ASSETS}/${dir} DESTINATION ${OUT})
  endif()
endforeach()
file(COPY ${APP_ASSETS}/scenes/InterieurHouse01OptimizedFinal.json DESTINATION ${OUT}/scenes)
file(COPY ${FIXTURE}/ DESTINATION ${OUT})
